// Builds the test programs' shared precompiled header (GoogleTest and GoogleMock); never run.
int main() { return 0; }
