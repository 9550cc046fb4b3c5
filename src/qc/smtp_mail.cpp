/*
 * Sends a plain-text mail over unencrypted SMTP through libcurl, with a PDF attached when one is
 * given. sendEmail parses the port first. send() then builds the envelope recipients, the header
 * list and the MIME body, sets up one easy handle and performs it. Failures come back as text
 * rather than exceptions, and the two mail helpers only choose the fixed body and the attachment.
 */
#include "qc/smtp_mail.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <vector>

namespace gelmira {

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& text) {
    curl_slist* grown = curl_slist_append(list.get(), text.c_str());
    if (!grown)
        throw GelmiraError("out of memory");
    (void)list.release();
    list.reset(grown);
}

// A header value made of 8-bit text: plain when ASCII, else an RFC 2047 word.
std::string headerText(const std::string& text) {
    // Only printable ASCII 0x20 to 0x7E passes unchanged; a tab or any byte of 0x80 and above
    // turns the whole value into an encoded word.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    if (ascii)
        return text;
    const QByteArray utf8 = QByteArray::fromStdString(decodeTextToUtf8(text));
    return "=?UTF-8?B?" + utf8.toBase64().toStdString() + "?=";
}

std::vector<std::string> addresses(const std::string& list) {
    std::vector<std::string> out;
    size_t begin = 0;
    // The <= bound lets the text after the last comma be read. Example: "a@x, ,b@y," gives a@x and
    // b@y, and an empty list gives nothing.
    while (begin <= list.size()) {
        size_t comma = list.find(',', begin);
        if (comma == std::string::npos)
            comma = list.size();
        std::string address = trim(std::string_view(list).substr(begin, comma - begin));
        if (!address.empty())
            out.push_back(std::move(address));
        begin = comma + 1;
    }
    return out;
}

std::string angleAddress(const std::string& address) {
    // An address that already starts with "<" is used as written, so "<a@x>" is not wrapped twice.
    if (!address.empty() && address.front() == '<')
        return address;
    return "<" + address + ">";
}

int portNumber(const std::string& text) {
    const int port = toInt(text);
    if (port < 1 || port > 65535)
        throw ConversionError("'" + text + "' is not a valid port number");
    return port;
}

void initCurlOnce() {
    static std::once_flag once;
    // call_once makes the global libcurl init run a single time, even when mails are sent from
    // several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Connects and sends; returns the failure text, empty on success.
std::string send(const EmailSettings& settings, int port, const std::string& body,
                 const std::filesystem::path& attachment, const SmtpTimeouts& timeouts) {
    initCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return "cannot start the SMTP client";
    // The MIME handle is declared after the easy handle, so it is freed first; the lists and the
    // error buffer declared below stay alive until curl_easy_perform has returned.
    std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(curl.get()),
                                                          curl_mime_free);

    const std::vector<std::string> to = addresses(settings.mailto);
    if (to.empty())
        return "no recipient address";
    Slist recipients;
    for (const std::string& address : to)
        append(recipients, angleAddress(address));

    const std::string host = trim(settings.smtphost);
    const std::string url = "smtp://" + host + ":" + std::to_string(port);
    const std::string from = angleAddress(trim(settings.mailfrom));
    const QDateTime now = QDateTime::currentDateTime();
    Slist headers;
    append(headers, "Date: " + now.toString(Qt::RFC2822Date).toStdString());
    append(headers, "From: " + headerText(trim(settings.mailfrom)));
    // The To header shows settings.mailto as typed, while the envelope recipients above are the
    // split list in angle brackets.
    append(headers, "To: " + headerText(settings.mailto));
    append(headers, "Subject: " + headerText(settings.mailsubj));
    append(headers, "Message-ID: <" +
                        QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
                        "@gelmira>");

    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.c_str(), CURL_ZERO_TERMINATED);
    // The body bytes are sent unconverted and declared as windows-1252.
    curl_mime_type(text, "text/plain; charset=windows-1252");
    // An empty path or one that names no file sends the mail without an attachment, not as an
    // error.
    if (!attachment.empty() && fileExists(attachment)) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        if (curl_mime_filedata(file, attachment.string().c_str()) != CURLE_OK)
            return "cannot attach " + attachment.string();
        curl_mime_type(file, "application/pdf");
        curl_mime_encoder(file, "base64");
    }

    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    // For SMTP, libcurl uses CURLOPT_HTTPHEADER as the mail's top-level headers.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeouts.totalSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK)
        return {};
    // The error buffer holds libcurl's detailed text when it was filled; otherwise the generic
    // text for the code is used.
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(result));
}

} // namespace

std::optional<std::string> sendEmail(const EmailSettings& settings, const std::string& body,
                                     const std::filesystem::path& attachment,
                                     const SmtpTimeouts& timeouts) {
    try {
        const int port = portNumber(settings.emailport);
        const std::string failure = send(settings, port, body, attachment, timeouts);
        if (failure.empty())
            return std::nullopt;
        return "Cannot send E-Mail: " + failure;
    } catch (const std::exception& e) {
        return std::string("Error in the function SendEmail: ") + e.what();
    }
}

std::optional<std::string> sendQcAlertMail(const EmailSettings& settings) {
    return sendEmail(settings, kQcAlertMailBody);
}

std::optional<std::string> sendExpiredLotMail(const EmailSettings& settings,
                                              const std::filesystem::path& lotReport) {
    return sendEmail(settings, kExpiredLotMailBody, lotReport);
}

} // namespace gelmira
