#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "ship/syslog_message.h"
#include "ship/syslog_sender.h"

namespace {

TEST(SyslogMessage, HeaderStructuredDataAndText) {
    const ZonedTime winter = {2026, 1, 2, 3, 4, 5, 6, 60};
    const ZonedTime west = {2009, 12, 31, 23, 59, 59, 99, -570};
    struct Case {
        SyslogRecord record;
        uint32_t facility;
        const char* host;
        std::string expected;
    } cases[] = {
        {{6, &winter, "DEMO", "1786", "entry", {{"pid", "1786"}, {"line", "16"}}, "hello"},
         1, "box",
         "<14>1 2026-01-02T03:04:05.06+01:00 box DEMO 1786 entry "
         "[slotlog@32473 pid=\"1786\" line=\"16\"] hello"},
        // '"', '\' and ']' are escaped in values, nowhere else.
        {{3, &west, "A", "1", "error", {{"text", "a\"b\\c]d"}}, "x]\"\\"},
         23, "h",
         "<187>1 2009-12-31T23:59:59.99-09:30 h A 1 error "
         "[slotlog@32473 text=\"a\\\"b\\\\c\\]d\"] x]\"\\"},
        // NILVALUEs; no SP before an empty text.
        {{5, nullptr, "", "", "continued", {}, ""}, 0, "", "<5>1 - - - - continued -"},
        // Header fields: printable US-ASCII only, cut to their maxima.
        {{4, nullptr, "MY APP\xe9", "7", std::string(40, 'm'), {}, "t"}, 1, "a b",
         "<12>1 - a_b MY_APP_ 7 " + std::string(32, 'm') + " - t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildSyslogMessage(c.record, c.facility, c.host), c.expected);
    }
}

TEST(SyslogMessage, Facilities) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t facility;
    } cases[] = {
        {"kern", true, 0},    {"user", true, 1},     {"daemon", true, 3}, {"local0", true, 16},
        {"local7", true, 23}, {"0", true, 0},        {"23", true, 23},    {"24", false, 0},
        {"", false, 0},       {"LOCAL3", true, 19},    {"1x", false, 0},    {"007", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t facility = 99;
        EXPECT_EQ(ParseSyslogFacility(c.text, &facility), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(facility, c.facility) << c.text;
        }
    }
}

TEST(SyslogTarget, Forms) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t transport;
        uint32_t protocol;
        bool tls;
        const char* host;
        const char* port;
    } cases[] = {
        {"logs.example.org:6514", true, NET_TCP, SYSLOG_PLAIN, false, "logs.example.org", "6514"},
        {"tcp://127.0.0.1:514", true, NET_TCP, SYSLOG_PLAIN, false, "127.0.0.1", "514"},
        {"udp://collector:5140", true, NET_UDP, SYSLOG_PLAIN, false, "collector", "5140"},
        {"collector", true, NET_TCP, SYSLOG_PLAIN, false, "collector", "514"},
        {"udp://[::1]:1514", true, NET_UDP, SYSLOG_PLAIN, false, "::1", "1514"},
        {"[fe80::1]", true, NET_TCP, SYSLOG_PLAIN, false, "fe80::1", "514"},
        {"tls://logs.example.org", true, NET_TCP, SYSLOG_TLS, true, "logs.example.org", "6514"},
        {"tls://[::1]:7000", true, NET_TCP, SYSLOG_TLS, true, "::1", "7000"},
        {"relp://collector", true, NET_TCP, SYSLOG_RELP, false, "collector", "2514"},
        {"relp+tls://collector:20514", true, NET_TCP, SYSLOG_RELP, true, "collector", "20514"},
        {"relp+udp://x:1", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"http://x:1", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"::1:514", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"[::1", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"[::1]514", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"host:0", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"host:65536", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"host:12ab", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"host:", false, 0, SYSLOG_PLAIN, false, "", ""},
        {":514", false, 0, SYSLOG_PLAIN, false, "", ""},
        {"udp://", false, 0, SYSLOG_PLAIN, false, "", ""},
    };
    for (const Case& c : cases) {
        SyslogTarget target;
        std::string error;
        ASSERT_EQ(ParseSyslogTarget(c.text, &target, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(target.transport, c.transport) << c.text;
        EXPECT_EQ(target.protocol, c.protocol) << c.text;
        EXPECT_EQ(target.tls, c.tls) << c.text;
        // Described as it was written, with the port.
        SyslogTarget again;
        ASSERT_TRUE(ParseSyslogTarget(DescribeSyslogTarget(target), &again, &error)) << c.text;
        EXPECT_EQ(again.protocol, c.protocol) << c.text;
        EXPECT_EQ(again.tls, c.tls) << c.text;
        EXPECT_EQ(again.port, c.port) << c.text;
        EXPECT_EQ(target.host, c.host) << c.text;
        EXPECT_EQ(target.port, c.port) << c.text;
    }
    SyslogTarget v6;
    v6.transport = NET_UDP;
    v6.host = "::1";
    v6.port = "1514";
    EXPECT_EQ(DescribeSyslogTarget(v6), "udp://[::1]:1514");
}

#ifndef _WIN32
// The offset of a local time from UTC, in zones given by POSIX TZ rules.
TEST(ZonedTime, LocalOffsetFollowsTheZoneRules) {
    struct Case {
        const char* zone;
        uint32_t year, month, day, hour;
        int32_t offset;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 1, 15, 12, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 7, 15, 12, 120},
        {"EST5EDT,M3.2.0,M11.1.0", 2026, 1, 15, 12, -300},
        {"EST5EDT,M3.2.0,M11.1.0", 2026, 7, 15, 12, -240},
        {"IST-5:30", 2026, 7, 15, 12, 330},
        {"UTC0", 2000, 2, 29, 23, 0},
    };
    const char* saved = getenv("TZ");
    std::string before = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(LocalUtcOffsetMinutes(c.year, c.month, c.day, c.hour, 0, 0), c.offset)
            << c.zone << " " << c.month;
    }
    if (saved != nullptr) {
        setenv("TZ", before.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    const ZonedTime west = {2026, 7, 15, 12, 0, 0, 5, -240};
    EXPECT_EQ(FormatZonedTime(west), "2026-07-15T12:00:00.05-04:00");
}
#endif

}  // namespace
