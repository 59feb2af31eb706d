// Program entry of the launcher. The window and its screens are not built yet: say so and fail.
#include <cstdio>

int main() {
    std::fputs("launcher: the window is not built yet\n", stderr);
    return 1;
}
