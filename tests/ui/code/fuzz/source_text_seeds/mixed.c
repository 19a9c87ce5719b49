/* mixed */
int a;
int b;char *s = "//";
		x = 1; // tab
