// Found by the line editor's run-time name, it holds none of what the host uses of one.
int notALineEditor = 0;
