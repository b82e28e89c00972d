// ocr_helper IMAGE
// Prints the text that tesseract reads in the image on standard output and exits with 0; on
// failure exits with another code and says why on standard error. No shell is involved: the image
// path goes to tesseract as one argument.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

constexpr int kTimeoutMs = 120000;

int failWith(const QString& message, int code)
{
    QTextStream(stderr) << message << Qt::endl;
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return failWith(QStringLiteral("usage: ocr_helper IMAGE"), 2);
    const QString image = args.at(1);
    if (!QFileInfo(image).isFile())
        return failWith(QStringLiteral("No such image: %1").arg(image), 2);

    QProcess tesseract;
    tesseract.setProgram(qEnvironmentVariable("ORBEK_TESSERACT", QStringLiteral("tesseract")));
    // "--" is not understood by tesseract; an image named like an option is made a plain path.
    tesseract.setArguments(
        {image.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + image : image, QStringLiteral("stdout")});
#ifdef Q_OS_LINUX
    // When the program that started us gives up and kills us, tesseract goes too.
    tesseract.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    tesseract.start();
    if (!tesseract.waitForStarted())
        return failWith(QStringLiteral("Cannot start tesseract: %1").arg(tesseract.errorString()), 3);
    if (!tesseract.waitForFinished(kTimeoutMs)) {
        tesseract.kill();
        tesseract.waitForFinished();
        return failWith(QStringLiteral("tesseract gave no result in %1 s").arg(kTimeoutMs / 1000), 4);
    }
    const QByteArray out = tesseract.readAllStandardOutput();
    const QByteArray err = tesseract.readAllStandardError();
    if (tesseract.exitStatus() != QProcess::NormalExit || tesseract.exitCode() != 0) {
        const QString reason = QString::fromLocal8Bit(err).trimmed();
        return failWith(
            reason.isEmpty() ? QStringLiteral("tesseract failed (exit code %1)").arg(tesseract.exitCode()) : reason, 1);
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return 0;
}
