// The smallest executable, which the Windows tests copy and fill with resources.
int main() { return 0; }
