// Start of the desktop application. The interface arrives screen by screen; until then the
// window says what the program is.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelvane"));
    QLabel window(QStringLiteral("Trelvane"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(480, 320);
    window.setWindowTitle(QStringLiteral("Trelvane"));
    window.show();
    return app.exec();
}
