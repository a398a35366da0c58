Command line: only the first 100 arguments are kept
