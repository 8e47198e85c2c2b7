# a profile with a mistake on line 4
0 10 0
5 10 -1
5 zz -1
-1 -1 -1
