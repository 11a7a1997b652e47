// A second process on the SQL trace channel, started by the monitor tests with fork + exec. It opens no database.
//   monitor PREFIX STOP_TEXT TIMEOUT_MS  attach for every kind, print "ready", read until a message holds
//                                        STOP_TEXT, then print each message as "MSG kind chunks length", a line
//                                        break, its bytes and a line break; exit 1 when STOP_TEXT never came
//   post PREFIX TAG COUNT SIZE STEP_MS   post COUNT traces of SIZE bytes ("TAG/i " and filler), wait until they
//                                        are written, print "done"
//   hold PREFIX                          take the channel mutex, print "held" and sleep until killed
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "dataaccess/core/monitor/SQLMonitor.h"
#include "platform/base.h"
#include "tests/support/SqlMonitorReader.h"

namespace {

using namespace std::chrono_literals;

int Monitor(const std::string& prefix, const std::string& stopText, int timeoutMs) {
    vtest::SqlMonitorReader reader(prefix);
    reader.Attach();
    reader.Start();
    std::cout << "ready" << std::endl;
    bool found = reader.WaitFor(
        [&](const std::vector<vtest::SqlMonitorMessage>& all) {
            for (const auto& m : all)
                if (m.text.find(stopText) != std::string::npos) return true;
            return false;
        },
        std::chrono::milliseconds(timeoutMs));
    reader.Stop();
    reader.Detach();
    for (const auto& m : reader.Messages())
        std::cout << "MSG " << m.kind << " " << m.chunkSizes.size() << " " << m.text.size() << "\n" << m.text << "\n";
    std::cout.flush();
    return found ? 0 : 1;
}

int Post(const std::string& prefix, const std::string& tag, int count, std::size_t size, int stepMs) {
    plat::InitializeUnits();
    varenta::SetSqlMonitorWaitStep(static_cast<plat::Cardinal>(stepMs));
    varenta::SetSqlMonitorChannelPrefix(prefix);
    varenta::TDACSQLMonitorHook* hook = varenta::SqlTraceHook();
    for (int i = 0; i < count; ++i) {
        std::string text = tag + "/" + std::to_string(i) + " ";
        for (std::size_t k = 0; text.size() < size; ++k) text += static_cast<char>('a' + (k + i) % 26);
        hook->PostTrace(text, varenta::tkExecute);
    }
    for (int waited = 0; hook->Pending() > 0 && waited < 30000; waited += 5) std::this_thread::sleep_for(5ms);
    const bool written = hook->Pending() == 0;
    std::cout << (written ? "done" : "stuck") << std::endl;
    plat::FinalizeUnits();
    return written ? 0 : 1;
}

int Hold(const std::string& prefix) {
    auto mutex = plat::TNamedMutex::CreateOrOpen(vtest::SqlMonitorObjectNames(prefix)[1]);
    if (mutex->Acquire(5000) == plat::TWaitResult::wrTimeout) return 2;
    std::cout << "held" << std::endl;
    std::this_thread::sleep_for(30s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "monitor" && argc == 5) return Monitor(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "post" && argc == 7)
        return Post(argv[2], argv[3], std::atoi(argv[4]), static_cast<std::size_t>(std::atoi(argv[5])),
                    std::atoi(argv[6]));
    if (mode == "hold" && argc == 3) return Hold(argv[2]);
    std::cerr << "usage: monitor_peer monitor|post|hold PREFIX ...\n";
    return 64;
}
