Command line: only the first 100 arguments are kept
Command line: only the first 100 arguments are kept
Command line: only the first 100 arguments are kept
Command line: only the first 100 arguments are kept
Command line: only the first 100 arguments are kept
