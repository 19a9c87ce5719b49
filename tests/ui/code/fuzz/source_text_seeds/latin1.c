char c = é;
/* latin-1 ü */
