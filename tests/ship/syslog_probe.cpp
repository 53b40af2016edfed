// Sends syslog messages as the shipping code builds them, for tests that
// check them against a real collector.
//
//   syslog_probe TARGET FACILITY HOSTNAME < commands
//
// One command per line, fields separated by tabs:
//   send SEVERITY TIME APP-NAME PROCID MSGID TEXT [NAME=VALUE ...]
//        TIME is "-" or "YYYY-MM-DD HH:MM:SS.cc OFFSET" (minutes from UTC)
//   touch PATH    creates the file PATH (tells the test how far it got)
//   wait PATH     waits until the file PATH exists (at most 60 s)
// Exit code 0, 2 for a bad command line or command.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "system/net.h"
#include "platform/platform.h"
#include "ship/syslog_message.h"
#include "ship/syslog_sender.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool Exists(const std::string& path) {
    PlatformFile file;
    if (PlatformFileOpen(path.c_str(), PLATFORM_OPEN_EXISTING, &file) != PLATFORM_OPENED) {
        return false;
    }
    PlatformFileClose(file);
    return true;
}

bool Send(const std::vector<std::string>& fields, SyslogSender* sender, uint32_t facility,
          const std::string& hostname) {
    if (fields.size() < 7) return false;
    SyslogRecord record;
    record.severity = static_cast<uint32_t>(atoi(fields[1].c_str()));
    ZonedTime time = {};
    int offset = 0;
    if (fields[2] != "-") {
        unsigned y, mo, d, h, mi, s, c;
        if (sscanf(fields[2].c_str(), "%u-%u-%u %u:%u:%u.%u %d", &y, &mo, &d, &h, &mi, &s, &c,
                   &offset) != 8) {
            return false;
        }
        time = {y, mo, d, h, mi, s, c, offset};
        record.time = &time;
    } else {
        record.time = nullptr;
    }
    record.appName = fields[3];
    record.procId = fields[4];
    record.msgId = fields[5];
    record.text = fields[6];
    for (size_t i = 7; i < fields.size(); ++i) {
        size_t equals = fields[i].find('=');
        if (equals == std::string::npos) return false;
        record.params.emplace_back(fields[i].substr(0, equals), fields[i].substr(equals + 1));
    }
    sender->Send(BuildSyslogMessage(record, facility, hostname));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SyslogTarget target;
    std::string error;
    uint32_t facility;
    if (argc != 4 || !ParseSyslogTarget(argv[1], &target, &error) ||
        !ParseSyslogFacility(argv[2], &facility)) {
        fprintf(stderr, "usage: syslog_probe TARGET FACILITY HOSTNAME %s\n", error.c_str());
        return 2;
    }
    if (!NetStart(&error)) {
        fprintf(stderr, "syslog_probe: %s\n", error.c_str());
        return 1;
    }
    SyslogSender sender(target);
    char buffer[65536];
    while (fgets(buffer, sizeof buffer, stdin) != nullptr) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::vector<std::string> fields = SplitTabs(line);
        bool ok = fields.size() == 2;
        if (fields[0] == "send") {
            ok = Send(fields, &sender, facility, argv[3]);
        } else if (fields[0] == "touch" && ok) {
            PlatformFile file;
            if (PlatformFileOpen(fields[1].c_str(), PLATFORM_CREATE_NEW, &file) == PLATFORM_OPENED) {
                PlatformFileClose(file);
            }
        } else if (fields[0] == "wait" && ok) {
            for (int waited = 0; !Exists(fields[1]) && waited < 60000; waited += 10) {
                PlatformSleep(10);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "syslog_probe: bad command: %s\n", line.c_str());
            return 2;
        }
    }
    return 0;
}
