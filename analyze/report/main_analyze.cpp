// Program entry of quillfer-analyze. The command line is not built yet: say so and fail.
#include <cstdio>

int main() {
    std::fputs("error: quillfer-analyze is not built yet\n", stderr);
    return 1;
}
