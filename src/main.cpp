// Parses the host options, builds the platform and runs the program.
int main() { return 0; }
