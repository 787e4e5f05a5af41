// Usage event reporting: each event goes to the event service as one
// form-encoded POST, built and sent on a low-priority background thread.
// Reporting never blocks or fails the user's action; its failures only reach
// the log as "Tracker error: ...".
#include "app/ZKApp.h"

#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtDebug>

#include "app/ZKSystemProfiler.h"

namespace kvn {

namespace {

// A stalled service must not keep a worker thread forever.
constexpr int kTransferTimeoutMilliseconds = 20000;

struct TrackerSettings {
    std::mutex lock;
    QString host = QStringLiteral(KVN_EVENT_SERVICE_URL);
    std::set<QString> refusedHostsLogged;
};

TrackerSettings& trackerSettings() {
    static TrackerSettings settings;
    return settings;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Plain HTTP is accepted only when the service runs on this machine.
bool isAcceptableServiceAddress(const QString& host) {
    const QUrl url(host);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    return scheme == "http" && isLoopbackHost(url.host());
}

std::optional<std::string> readTrimmedFile(const char* path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    std::string value = text.str();
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    return value;
}

bool allNumbersFinite(const tintwell::Dictionary& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& element : value)
            if (!allNumbersFinite(element)) return false;
    return true;
}

// Compact JSON, or nothing when the value holds something JSON cannot express
// (a non-finite number, text that is not UTF-8).
std::optional<std::string> compactJSON(const tintwell::Dictionary& value) {
    if (!allNumbersFinite(value)) return std::nullopt;
    try {
        return value.dump();
    } catch (const tintwell::Dictionary::exception&) {
        return std::nullopt;
    }
}

QByteArray formField(const QString& key, const std::string& value) {
    return QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(QString::fromStdString(value));
}

// Every reserved character, '+' and '&' included, is percent-encoded, so the
// JSON text survives form decoding unchanged.
QByteArray eventRequestBody(const std::string& eventName,
                            const std::optional<tintwell::Dictionary>& eventData,
                            const std::string& hardwareIdentifier) {
    tintwell::Dictionary data = eventData && eventData->is_object()
                                    ? *eventData
                                    : tintwell::Dictionary(tintwell::Dictionary::object());
    const tintwell::Dictionary profile = ZKApp::systemProfile();
    data["environment"] = profile;
    std::optional<std::string> json = compactJSON(data);
    if (!json) json = tintwell::Dictionary({{"environment", profile}}).dump();
    return formField("event_name", eventName) + '&' + formField("event_data", *json) + '&' +
           formField("hardware_identifier", hardwareIdentifier);
}

QString replyFailure(QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply.error() != QNetworkReply::NoError) return reply.errorString();
    if (!status.isValid()) return QStringLiteral("no HTTP status");
    const int code = status.toInt();
    if (code < 200 || code > 299) return QString("HTTP status %1").arg(code);
    return {};
}

// A report carries the hardware identifier: a redirect may take it only where
// the service itself may be, so never to plain HTTP off this machine (a
// loopback service may redirect within the machine).
void followOnlyAcceptableRedirects(QNetworkReply* reply, QString& refusal) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &refusal](const QUrl& target) {
        if (isAcceptableServiceAddress(target.toString())) {
            emit reply->redirectAllowed();
            return;
        }
        refusal = QString("refused the redirect to %1").arg(target.toString());
        reply->abort();
    });
}

// Runs on a worker thread: posts and waits for the answer in a local loop.
void postEvent(const QUrl& url, const QByteArray& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = manager.post(request, body);
    QString refusal;
    followOnlyAcceptableRedirects(reply, refusal);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QString failure = refusal.isEmpty() ? replyFailure(*reply) : refusal;
    if (!failure.isEmpty()) ZKApp::log("Tracker error: " + failure);
    delete reply;
}

void sendReport(const QString& host, const std::string& eventName,
                const std::optional<tintwell::Dictionary>& eventData) {
    try {
        const auto identifier = ZKApp::hardwareIdentifier();
        if (!identifier) {
            ZKApp::log("Tracker error: the hardware identifier is not available");
            return;
        }
        postEvent(QUrl(QString("%1/events").arg(host)), eventRequestBody(eventName, eventData, *identifier));
    } catch (const std::exception& exception) {
        ZKApp::log(QString("Tracker error: %1").arg(exception.what()));
    }
}

// The pool belongs to the application object so that reports still in flight
// are waited for before the application goes away.
QThreadPool* reportPool() {
    static std::mutex lock;
    static QPointer<QThreadPool> pool;
    std::lock_guard guard(lock);
    if (!pool && QCoreApplication::instance()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setThreadPriority(QThread::LowestPriority);
    }
    return pool.data();
}

} // namespace

void ZKApp::log(const QString& line) {
    qInfo().noquote() << line;
}

QString ZKApp::eventTrackingHost() {
    auto& settings = trackerSettings();
    std::lock_guard guard(settings.lock);
    return settings.host;
}

void ZKApp::setEventTrackingHost(const QString& host) {
    auto& settings = trackerSettings();
    std::lock_guard guard(settings.lock);
    settings.host = host;
}

bool ZKApp::eventReportingEnabled() {
    auto& settings = trackerSettings();
    std::lock_guard guard(settings.lock);
    if (settings.host.isEmpty()) return false;
    if (isAcceptableServiceAddress(settings.host)) return true;
    if (settings.refusedHostsLogged.insert(settings.host).second)
        log(QString("Usage reporting is off: the event service address %1 is not an HTTPS address")
                .arg(settings.host));
    return false;
}

void ZKApp::trackEvent(const std::string& eventName, const std::optional<tintwell::Dictionary>& eventData) {
    if (!eventReportingEnabled()) return;
    QThreadPool* pool = reportPool();
    if (!pool) {
        log("Tracker error: no application object to send reports from");
        return;
    }
    const QString host = eventTrackingHost();
    pool->start([host, eventName, eventData] { sendReport(host, eventName, eventData); });
}

bool ZKApp::waitForPendingEvents(int milliseconds) {
    QThreadPool* pool = reportPool();
    return !pool || pool->waitForDone(milliseconds);
}

tintwell::Dictionary ZKApp::systemProfile() {
    static const tintwell::Dictionary profile = [] {
        tintwell::Dictionary result = tintwell::Dictionary::object();
        result["app_bundle_identifier"] = KVN_BUNDLE_IDENTIFIER;
        result["app_version"] = KVN_BUILD_VERSION;
#ifdef NDEBUG
        result["debug_build"] = false;
#else
        result["debug_build"] = true;
#endif
        result["profile"] = ZKSystemProfiler::sharedSystemProfiler().systemProfileDictionary();
        result["timezone_offset"] = timeZoneOffsetString();
        return result;
    }();
    return profile;
}

std::optional<std::string> ZKApp::serialNumber() {
    // Readable only with privileges on most systems; absent otherwise.
    return readTrimmedFile("/sys/class/dmi/id/product_serial");
}

std::string ZKApp::hardwareIdentifierForSerialNumber(const std::string& serial) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(serial), QCryptographicHash::Sha1);
    return digest.toHex().toStdString();
}

// The serial number where the system lets us read it, else the machine ID
// every systemd installation carries; both are stable across launches.
std::optional<std::string> ZKApp::hardwareIdentifier() {
    static const std::optional<std::string> identifier = []() -> std::optional<std::string> {
        auto source = serialNumber();
        if (!source) source = readTrimmedFile("/etc/machine-id");
        if (!source) return std::nullopt;
        return hardwareIdentifierForSerialNumber(*source);
    }();
    return identifier;
}

std::string ZKApp::timeZoneOffsetString() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%z", &local);
    return text;
}

} // namespace kvn
