// attach_loop DATABASE LOG PAUSE_MS: attaches to DATABASE (embedded, SYSDBA) and lets go again and again, as
// another process on the machine would, until it is killed; each try appends "i" (it had the file, then pauses) or
// "o" (someone else had it, and it tries again at once) to LOG. One process start for a whole loop: the engine boots
// once.
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

#include "dataaccess/core/connection/Database.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: attach_loop DATABASE LOG PAUSE_MS\n");
        return 2;
    }
    const std::string database = argv[1];
    std::FILE* log = std::fopen(argv[2], "a");
    if (!log) return 1;
    const auto pause = static_cast<useconds_t>(std::stoi(argv[3]) * 1000);
    for (;;) {
        char mark = 'i';
        try {
            varenta::TDACDatabase db(nullptr);
            db.SetDBName(database);
            db.DBParams().Add("user_name=SYSDBA");
            db.SetUseLoginPrompt(false);
            db.Open();
            db.Close();
        } catch (const std::exception&) {
            mark = 'o';
        }
        std::fputc(mark, log);
        std::fflush(log);
        // Found taken, it knocks again at once: the moment the file is free, it has it.
        if (mark == 'i') ::usleep(pause);
    }
}
