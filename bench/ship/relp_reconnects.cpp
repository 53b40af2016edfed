// How much memory a RELP session leaves behind in this process: N sessions
// opened, given one message, settled and closed one after the other, with
// the heap in use (mallinfo2) and the resident size after every STEP.
//
//   relp_reconnects TARGET COUNT STEP [CA CERT KEY]
//
// TARGET is relp://HOST:PORT or relp+tls://HOST:PORT (then with the CA, our
// certificate and key, the collector's name "localhost"). Prints
// "sessions heap-bytes rss-kb" lines; exit 1 when a session fails.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ship/relp_link.h"
#include "ship/syslog_sender.h"
#include "system/stop_signal.h"

namespace {

long ResidentKb() {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
    }
    fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    SyslogTarget target;
    std::string error;
    if ((argc != 4 && argc != 7) || !ParseSyslogTarget(argv[1], &target, &error) ||
        target.protocol != SYSLOG_RELP) {
        fprintf(stderr, "usage: relp_reconnects relp[+tls]://HOST:PORT COUNT STEP [CA CERT KEY]\n");
        return 2;
    }
    const long count = strtol(argv[2], nullptr, 10);
    const long step = strtol(argv[3], nullptr, 10);
    TlsOptions tls;
    if (argc == 7) {
        tls.ca = argv[4];
        tls.cert = argv[5];
        tls.key = argv[6];
        tls.serverName = "localhost";
    }
    IgnoreBrokenPipes();
    const std::string message = "<14>1 - testhost slotlog - - - one message of a session";
    for (long n = 0; n <= count; ++n) {
        if (n % step == 0) {
            printf("%ld %zu %ld\n", n, mallinfo2().uordblks, ResidentKb());
            fflush(stdout);
        }
        if (n == count) break;
        RelpLink link(target.host, target.port, target.tls ? &tls : nullptr);
        if (link.Open(&error) != LinkOpen::Open || !link.Write(message, &error)) {
            fprintf(stderr, "relp_reconnects: session %ld: %s\n", n, error.c_str());
            return 1;
        }
        link.Settle(5000);
        if (link.Confirmed() != 1) {
            fprintf(stderr, "relp_reconnects: session %ld not answered\n", n);
            return 1;
        }
        link.Close();
    }
    return 0;
}
