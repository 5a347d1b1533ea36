// codemend: replaces name codes throughout a PAF data directory.
int main() { return 0; }
