/* café */
int ä = 1;
