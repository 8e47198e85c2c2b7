#pragma once

#include <string>
#include <string_view>

// Whether text is a whole scene as velorin writes it with -p1 or -p2 (or as velorin-pov3 has
// rewritten it), taken one line at a time in constant memory.

// Forgets the lines of an earlier scene: the next line must be the first of velorin's header.
void start_scene_check();

// Takes the next line (without its end) when it has a shape that velorin writes at this point of
// a scene; otherwise returns false with `problem` set. Lines of blanks are taken anywhere.
bool check_scene_line(std::string_view line, std::string& problem);

// True while no line but blank ones has been taken.
bool scene_check_at_start();

// Empty when the lines taken make a whole scene; otherwise says where it stopped.
std::string scene_end_problem();
