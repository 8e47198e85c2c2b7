# a bishop, foot to top: line 9 lost its wall
-1 -1 16
0 0 0
0 14 -1
3 14 -1
4 9 -1
10 6 -1
11 8 -1
12 9
20 5 -1
40 4 -1
50 10 -1
60.5 0 -1
-1 -1 -1
