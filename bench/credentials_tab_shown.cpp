// The program bench/credentials_tab_vs_keepassxc.sh measures: one personal vault of many internet
// accounts open on the real credentials tab, as the application shows it, and nothing else
// loaded (no benchmark library).
//     bench_credentials_tab_shown --make-data DIR N   writes a data folder with one N-account vault
//     bench_credentials_tab_shown --show-tab DIR N    opens it on the credentials tab and stays;
//                                                     prints "shown" once the tab is painted
#include "credentials_tab_app.h"
#include "cryptography/trelvane_cryptography_v2.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

using namespace trelvane;
using namespace trelvane::bench;

int main(int argc, char **argv) {
    const bool makeDataOnly = argc == 4 && std::strcmp(argv[1], "--make-data") == 0;
    const bool showTab = argc == 4 && std::strcmp(argv[1], "--show-tab") == 0;
    if (!makeDataOnly && !showTab) {
        std::fprintf(stderr, "usage: %s --make-data|--show-tab FOLDER ACCOUNTS\n", argv[0]);
        return 2;
    }
    if (makeDataOnly && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    await(TrelvaneCryptographyV2::init());
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int accounts = QString::fromLocal8Bit(argv[3]).toInt();
    if (accounts <= 0) {
        std::fprintf(stderr, "the number of accounts must be positive\n");
        return 2;
    }
    if (makeDataOnly) {
        QDir().mkpath(folder);
        makeData(folder, {accounts});
        return 0;
    }
    Application shown(folder);
    std::optional<Tab> tab = shown.open(accounts);
    if (!tab) {
        std::fprintf(stderr, "the vault's credentials tab did not open\n");
        return 1;
    }
    std::printf("shown list_fed=%d\n", tab->listFed ? 1 : 0);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
