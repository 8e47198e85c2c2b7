# A typical piece with a note on every line that can hold one
-1 -1 12   # header: kind -1, segments 12

0 10 0#foot, no blank before the mark
# a comment line holding numbers: 9 9 9  -1 -1 -1
5 10 -1 # rim
	# an indented comment line
5 4 -1#5 the mark ends the token: -1, then this comment
8 4 -1	# a tab before the mark
-1 -1 -1 # the terminator; nothing after it is read, and no line feed ends it