/*
 * Tests the background version check and its dialog with Qt Test. ParseVersion,
 * NormalizeVersionText and IsVersionOlder are checked with data rows. The network tests run a
 * VersionCheck against a local HTTPS ReplyServer whose certificates MakePki creates once with
 * openssl, and the check is given only the test authority's file to trust. Check drives one run:
 * it resets the last-checked day, starts the check on its own thread, spins this thread's event
 * loop so the server can answer, then stops it and returns what the callback reported. Other tests
 * cover stopping mid-request, the once-a-day limit, and the dialog's plain-text message and
 * don't-show-again setting.
 */
#include "app/shell/CNewVersionDlg.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/shell/Settings.h"
#include "app/shell/VersionCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

#include <atomic>

namespace {

// An https server on 127.0.0.1 that answers every request with one fixed reply.
class ReplyServer : public QSslServer {
public:
    // Loads the PEM certificate and RSA key into the TLS configuration and listens on a
    // system-chosen loopback port, which tests read back with serverPort().
    ReplyServer(const QString& certFile, const QString& keyFile, QByteArray reply)
        : m_reply(std::move(reply)) {
        QFile cert(certFile), key(keyFile);
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cert.readAll()));
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        setSslConfiguration(config);
        // One signal can stand for several queued connections, so the loop drains them all.
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                Serve(socket);
        });
        listen(QHostAddress::LocalHost);
    }

private:
    void Serve(QTcpSocket* socket) {
        // The buffer is shared through the lambda so bytes from several readyRead calls
        // accumulate; the reply is written only after the blank line that ends the request headers
        // has arrived.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (request->contains("\r\n\r\n")) {
                socket->write(m_reply);
                socket->disconnectFromHost();
            }
        });
        // deleteLater on disconnect frees each socket once the client or the server closes it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QByteArray m_reply;
};

QByteArray VersionReply(const QByteArray& body, const QByteArray& type = "text/plain") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool RunOpenssl(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // True only if openssl finished within 60 s and exited with 0.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

struct Pki {
    QString dir, caCert, serverCert, serverKey, selfCert, selfKey;
    std::string caFile() const { return caCert.toStdString(); }
};

// A test authority, a server certificate for 127.0.0.1 signed by it, and a self-signed one.
Pki MakePki() {
    Pki pki;
    pki.dir = QString::fromStdString(pvtest::MakeScratchDir("pki"));
    const QString d = pki.dir + QLatin1Char('/');
    pki.caCert = d + "ca.pem";
    pki.serverCert = d + "server.pem";
    pki.serverKey = d + "server.key";
    pki.selfCert = d + "self.pem";
    pki.selfKey = d + "self.key";
    QFile ext(d + "ext.cnf");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const bool ok =
        RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out",
                    pki.caCert, "-days", "2", "-subj", "/CN=Test Authority"}) &&
        RunOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.serverKey, "-out",
                    d + "server.csr", "-subj", "/CN=127.0.0.1"}) &&
        RunOpenssl({"x509", "-req", "-in", d + "server.csr", "-CA", pki.caCert, "-CAkey", d + "ca.key",
                    "-CAcreateserial", "-out", pki.serverCert, "-days", "2", "-extfile", d + "ext.cnf"}) &&
        RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.selfKey, "-out",
                    pki.selfCert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"});
    // An empty dir is the failure signal that initTestCase checks.
    if (!ok)
        pki.dir.clear();
    return pki;
}

} // namespace

class VersionCheckQTest : public QObject {
    Q_OBJECT
    Pki m_pki;

    // Runs one check on its thread against site; returns the version reported, empty when none.
    QString Check(const QString& site, long totalMs = 20000, bool newDay = true) {
        // With newDay false, the stored day is kept, so the once-a-day rule can skip the run.
        if (newDay)
            WriteSettingDword(setting::VersionChecked, 999); // never today
        // Atomic because the callback may run on the check's thread while this thread reads the
        // flag.
        std::atomic<bool> reported{false};
        QString version;
        VersionCheck check([&](const QString& v) {
            version = v;
            reported = true;
        });
        // The last field is the totalMs limit, which silentServerEndsAfterItsTimeout lowers to
        // 1500.
        check.SetConfig({site, m_pki.caFile(), "2.14.0.0", 5000, totalMs});
        check.Start();
        // The local server is served by this thread's event loop while the check runs on its own.
        QElapsedTimer clock;
        clock.start();
        // qWait processes events in 20 ms steps; the 60 s guard keeps a hung check from stalling
        // the test, and Stop ends it in any case.
        while (check.IsRunning() && clock.elapsed() < 60000)
            QTest::qWait(20);
        check.Stop();
        // No callback and a callback with an empty version both come back as an empty string.
        return reported ? version : QString();
    }

private slots:
    void initTestCase() {
        // The certificates are made once and shared by every test function.
        m_pki = MakePki();
        QVERIFY2(!m_pki.dir.isEmpty(), "openssl could not make the test certificates");
    }

    void parseVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QList<int>>("parts");
        QTest::newRow("full") << "2.15.0.0\n" << true << QList<int>{2, 15, 0, 0};
        QTest::newRow("no dot") << "3" << false << QList<int>{0, 0, 0, 0};
        QTest::newRow("two parts") << "10.0" << false << QList<int>{10, 0, 0, 0};
        QTest::newRow("letters") << "2.x" << false << QList<int>{2, 0, 0, 0};
        QTest::newRow("ends after dot") << "4." << false << QList<int>{4, 0, 0, 0};
        QTest::newRow("empty") << "" << false << QList<int>{0, 0, 0, 0};
    }
    void parseVersion() {
        QFETCH(QString, text);
        QFETCH(QList<int>, parts);
        // Seeding with -1 proves ParseVersion writes all four slots, with zero for parts it cannot
        // read: "2.x" yields {2,0,0,0} and false.
        int v[4] = {-1, -1, -1, -1};
        QTEST(ParseVersion(v[0], v[1], v[2], v[3], text.toStdString()), "complete");
        QCOMPARE((QList<int>{v[0], v[1], v[2], v[3]}), parts);
    }

    void olderAndNormalised_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same") << "2.14.0.0"
                              << "2.14.0.0" << false;
        QTest::newRow("build newer") << "2.14.0.1\r\n"
                                     << "2.14.0.1" << true;
        QTest::newRow("one number") << "3"
                                    << "3" << false;
        QTest::newRow("major only newer") << "10.0"
                                          << "10.0" << true;
        QTest::newRow("older") << "2.13.9.9"
                               << "2.13.9.9" << false;
        QTest::newRow("html") << "<html>9.0</html>"
                              << "" << false;
        QTest::newRow("markup in version") << "9.0<b>"
                                           << "" << false;
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "" << false;
        QTest::newRow("huge number") << "99999999999.0"
                                     << "" << false;
        QTest::newRow("sign") << "-1.0"
                              << "" << false;
    }
    void olderAndNormalised() {
        QFETCH(QString, answer);
        QFETCH(QString, normalised);
        const std::string version = NormalizeVersionText(answer.toStdString());
        QCOMPARE(QString::fromStdString(version), normalised);
        QTEST(!version.empty() && IsVersionOlder("2.14.0.0", version), "newer");
    }

    void newerVersionIsReported() {
        ReplyServer server(m_pki.serverCert, m_pki.serverKey, VersionReply("2.15.0.0\n"));
        QCOMPARE(Check(QString("https://127.0.0.1:%1").arg(server.serverPort())), QString("2.15.0.0"));
    }

    void badAnswersEndQuietly_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("current version") << VersionReply("2.14.0.0") << true;
        // Each row must end without a report: the current version, an HTML page, a 200000-byte
        // body, a 500 status, and a self-signed certificate outside the trusted authority.
        QTest::newRow("html page") << VersionReply("<html><body>9.9.9.9</body></html>", "text/html") << true;
        QTest::newRow("oversized") << VersionReply(QByteArray(200000, '9')) << true;
        QTest::newRow("error status")
            << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 7\r\n\r\n9.0.0.0") << true;
        QTest::newRow("untrusted certificate") << VersionReply("9.0.0.0") << false;
    }
    void badAnswersEndQuietly() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, trusted);
        ReplyServer server(trusted ? m_pki.serverCert : m_pki.selfCert,
                           trusted ? m_pki.serverKey : m_pki.selfKey, reply);
        QVERIFY(Check(QString("https://127.0.0.1:%1").arg(server.serverPort())).isEmpty());
    }

    void silentServerEndsAfterItsTimeout() {
        // A plain TCP server accepts the connection but never completes a TLS handshake, so only
        // the 1500 ms limit ends the run, well inside Check's 60 s guard.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QVERIFY(Check(QString("https://127.0.0.1:%1").arg(silent.serverPort()), 1500).isEmpty());
    }

    void stoppingDuringACheckEndsIt() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        WriteSettingDword(setting::VersionChecked, 999);
        VersionCheck check([](const QString&) {});
        // Both limits are 600000 ms, so only Stop can end the run within the 30 s bound below.
        check.SetConfig({QString("https://127.0.0.1:%1").arg(silent.serverPort()), m_pki.caFile(), "2.14.0.0",
                         600000, 600000});
        check.Start();
        // the check has reached the server, which never answers
        QTRY_VERIFY(silent.hasPendingConnections());
        QVERIFY(check.IsRunning());
        QElapsedTimer clock;
        clock.start();
        check.Stop();
        QVERIFY(!check.IsRunning());
        QVERIFY2(clock.elapsed() < 30000, "the check waited for its time-out");
    }

    void onlyOnceADay() {
        ReplyServer server(m_pki.serverCert, m_pki.serverKey, VersionReply("9.0.0.0"));
        const QString site = QString("https://127.0.0.1:%1").arg(server.serverPort());
        QCOMPARE(Check(site), QString("9.0.0.0"));
        // A successful run stores today's DayOfYear, so the second run, which keeps that day, must
        // report nothing.
        QCOMPARE(ReadSettingDword(setting::VersionChecked), DWORD(DayOfYear()));
        QVERIFY(Check(site, 20000, false).isEmpty());
    }

    void dialogShowsTheVersionAsPlainText() {
        WriteSettingDword(setting::CheckVersion, 1);
        CNewVersionDlg dialog;
        dialog.m_strVersion = "2.15.0.0";
        // A zero-delay single shot runs only once exec has started the dialog's event loop; exec
        // blocks, so the dialog must be driven from inside that loop.
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.isVisible());
            dialog.DontShowAgain()->setChecked(true);
            dialog.accept();
        });
        dialog.exec();
        // Qt::PlainText shows the version literally instead of parsing it as rich text.
        QCOMPARE(dialog.Message()->textFormat(), Qt::PlainText);
        QVERIFY(dialog.Message()->text().startsWith("Plumavista 2.15.0.0 version is avaialble."));
        QVERIFY(dialog.Link()->URL().endsWith("/downloads"));
        // Accepting with the box checked stores 0 in CheckVersion, which the test set to 1 first.
        QCOMPARE(ReadSettingDword(setting::CheckVersion), 0u);
    }
};

PV_QTEST_MAIN(VersionCheckQTest)
#include "VersionCheckQTest.moc"
