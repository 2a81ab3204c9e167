// Program entry of the tolvo device exerciser.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Any first argument that begins with "-v", such as "-verbose", prints the version lines and
    // ends with 0.
    if (argc > 1 && std::strncmp(argv[1], "-v", 2) == 0) {
        std::printf("Version %s  --  %s\n", "2.52", __DATE__);
        std::printf("Tolvo SCSI/ATAPI device exerciser for Linux\n");
        return 0;
    }
    std::printf("Tolvo 2.52: the shell is not built yet; try -v\n");
    return 0;
}
