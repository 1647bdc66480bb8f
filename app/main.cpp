#include <cstdio>

int main(int argc, char** argv) {
    std::puts("vrn2");
    return 0;
}
