// Program entry of Talvoren.
int main() { return 0; }
