#include "ship/ship_syslog.h"

#include <stdio.h>

#include "input/entry_filter.h"
#include "output/entry_format.h"
#include "text/escape.h"
#include "ship/text_hash.h"
#include "init/settings_report.h"
#include "system/net.h"
#include "platform/platform.h"

namespace {

// A settings report that holds an error line: an invalid setting.
bool ReportsInvalidSetting(const LogEntry& entry) {
    for (uint32_t i = 1; i < entry.lineCount; ++i) {
        LogLineFields fields;
        ParseLogLine(entry.lines + static_cast<size_t>(i) * SLOTLOG_SLOT_SIZE, &fields);
        ReportSettingParts parts;
        if (ParseReportLine(fields.text, fields.textLength, &parts) == REPORT_LINE_ERROR) {
            return true;
        }
    }
    return false;
}

ZonedTime LocalTimeOf(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                       uint32_t minute, uint32_t second, uint32_t hundredths) {
    return {year, month, day, hour, minute, second, hundredths,
            LocalUtcOffsetMinutes(year, month, day, hour, minute, second)};
}

std::string SlotList(const LogEntry& entry) {
    std::string slots;
    for (uint32_t i = 0; i < entry.lineCount; ++i) {
        if (i > 0) slots += ',';
        slots += std::to_string(entry.slots[i]);
    }
    return slots;
}

std::string Shown(const char* text, uint32_t length) {
    return ShownText(std::string(text, length));
}

}  // namespace

SyslogSink::SyslogSink(SyslogSender* sender, const SyslogSinkOptions& options)
    : sender_(sender), options_(options) {
    if (options_.hostname.empty()) options_.hostname = NetHostName();
    std::string named = options_.hostname + '\n' + options_.file;
    fileHash_ = HashText(TextHash(named.data(), named.size()));
}

void SyslogSink::Entry(const LogEntry& entry) {
    SyslogRecord record;
    uint32_t lastLine = entry.lineCount - 1;
    uint64_t lineHash =
        LogSlotHash(entry.lines + static_cast<size_t>(lastLine) * SLOTLOG_SLOT_SIZE);
    record.params.emplace_back(
        "id", fileHash_ + "-" + std::to_string(entry.slots[lastLine]) + "-" + HashText(lineHash));
    record.params.emplace_back("file", ShownText(options_.file));
    record.params.emplace_back("slots", SlotList(entry));
    record.params.emplace_back("kind", LogEntryKindName(entry.kind));
    ZonedTime time;
    record.time = nullptr;
    record.severity = SYSLOG_INFO;
    if (entry.kind == LOG_ENTRY_FIRST) {
        const LogLineFields& f = entry.fields;
        LogStamp stamp;
        if (ParseTimeStamp(f.stamp, &stamp)) {
            time = LocalTimeOf(2000 + stamp.year, stamp.month, stamp.day, stamp.hour,
                               stamp.minute, stamp.second, stamp.hundredths);
            record.time = &time;
        }
        std::string module = Shown(f.module, f.moduleLength);
        record.appName = module;
        record.procId = std::to_string(f.processId);
        record.params.emplace_back("time", std::string(f.stamp, SLOTLOG_STAMP_WIDTH));
        record.params.emplace_back("process", Shown(f.process, f.processLength));
        record.params.emplace_back("pid", std::to_string(f.processId));
        record.params.emplace_back("tid", std::to_string(f.threadId));
        record.params.emplace_back("module", module);
        record.params.emplace_back("source", Shown(f.source, f.sourceLength));
        record.params.emplace_back("line", std::to_string(f.sourceLine));
        ReportSettingParts parts;
        if (IsErrorEntry(f)) {
            record.msgId = "error";
            record.severity = SYSLOG_ERROR;
        } else if (ParseReportLine(f.text, f.textLength, &parts) == REPORT_LINE_SEPARATOR) {
            record.msgId = "session";
            record.severity = ReportsInvalidSetting(entry) ? SYSLOG_WARNING : SYSLOG_NOTICE;
        } else {
            record.msgId = "entry";
        }
    } else {
        record.msgId = LogEntryKindName(entry.kind);
        if (entry.kind == LOG_ENTRY_RAW) record.severity = SYSLOG_WARNING;
    }
    JoinEntryText(entry, &joined_);
    record.text = ShownText(joined_);
    delivered_ = sender_->Send(BuildSyslogMessage(record, options_.facility, options_.hostname));
}

void SyslogSink::Event(uint32_t event, uint64_t count, uint32_t atLeast, uint32_t reason) {
    std::string said = DescribeFollowEvent(event, count, atLeast, reason);
    fprintf(stderr, "slotlog tail: %s: %s\n", ShownText(options_.file).c_str(), said.c_str());
    SyslogRecord record;
    record.appName = "slotlog";
    record.procId = std::to_string(PlatformProcessId());
    record.severity = event == LOG_FOLLOW_RESTARTED ? SYSLOG_NOTICE : SYSLOG_WARNING;
    switch (event) {
        case LOG_FOLLOW_GONE: record.msgId = "gone"; break;
        case LOG_FOLLOW_DAMAGED: record.msgId = "damaged"; break;
        case LOG_FOLLOW_RESTARTED: record.msgId = "restarted"; break;
        case LOG_FOLLOW_CUT: record.msgId = "cut"; break;
        default: record.msgId = "lost"; break;
    }
    record.params.emplace_back("file", ShownText(options_.file));
    if (event == LOG_FOLLOW_LOST) {
        record.params.emplace_back("lines", std::to_string(count));
        record.params.emplace_back("at-least", atLeast ? "1" : "0");
    }
    PlatformLocalTime now;
    PlatformGetLocalTime(&now);
    ZonedTime time = LocalTimeOf(now.year, now.month, now.day, now.hour, now.minute,
                                  now.second, now.milliseconds / 10);
    record.time = &time;
    record.text = said;
    sender_->Send(BuildSyslogMessage(record, options_.facility, options_.hostname));
}
