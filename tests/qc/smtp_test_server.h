/*
 * Tests use this header to send mail to a local SMTP server. The constructor starts the
 * smtp_sink.py script with a private temporary folder and blocks until the script prints "PORT n",
 * so port() is ready once the object exists. messages() then reads back the .eml files the script
 * left in that folder, ordered by their numeric names, and headerValue pulls one header out of
 * such a raw message. The destructor stops the process.
 */
#pragma once

#include "support/test_support.h"

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace gelmira::test {

// A real SMTP server on 127.0.0.1 (aiosmtpd) that saves what it receives;
// started on a free port, stopped with the object.
class SmtpTestServer {
public:
    SmtpTestServer() {
        // /usr/bin/python3 is used when it exists; otherwise python3 is looked up on the PATH.
        const char* python =
            std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // The path is built by joining string literals, so GELMIRA_SOURCE_DIR must expand to a
        // string literal.
        const std::string script = GELMIRA_SOURCE_DIR "/tests/qc/smtp_sink.py";
        process_.start(python, {QString::fromStdString(script),
                                QString::fromStdString(folder_.path().string())});
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("cannot start the SMTP test server");
        // The loop reads stdout until a "PORT n" line gives a port other than 0. toInt yields 0 on
        // a bad number, so such a line just keeps the loop waiting. Each wait allows 15 s; after
        // that the loop throws with the script's stderr.
        while (port_ == 0) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(15000))
                throw std::runtime_error("the SMTP test server did not start: " +
                                         process_.readAllStandardError().toStdString());
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith("PORT "))
                    port_ = line.mid(5).toInt();
            }
        }
    }
    ~SmtpTestServer() {
        // The child's stdin is closed first and the child gets 5 s to exit. Only then is it
        // killed, with 2 s more to finish.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    int port() const { return port_; }

    // The messages received so far, oldest first, raw.
    std::vector<std::string> messages() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().extension() == ".eml")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            // Stems are compared as numbers, so 10.eml sorts after 9.eml. A .eml file whose stem
            // is not a number makes std::stoi throw.
            return std::stoi(a.stem().string()) < std::stoi(b.stem().string());
        });
        std::vector<std::string> out;
        for (const auto& f : files)
            out.push_back(readFile(f));
        return out;
    }

private:
    // folder_ is declared before process_, so the temporary folder is created before the process
    // starts and destroyed after it.
    TempDir folder_;
    QProcess process_;
    int port_ = 0;
};

// The value of a header of a raw message ("" when missing).
inline std::string headerValue(const std::string& message, const std::string& name) {
    // Putting "\r\n" in front of both the key and the message lets a header on the first line
    // match. It also keeps, say, "X-Subject: " from matching the name "Subject".
    const std::string key = "\r\n" + name + ": ";
    const std::string text = "\r\n" + message;
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size();
    // The value ends at the next CRLF, so folded continuation lines are cut off. The first match
    // wins, and the match is case-sensitive. With no CRLF after the value, substr runs to the end
    // of the text.
    return text.substr(begin, text.find("\r\n", begin) - begin);
}

} // namespace gelmira::test
