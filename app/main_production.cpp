// The desktop application.
#include "app/start/app_start.h"

int main(int argc, char **argv) {
    return trelvane::app::runApplication(argc, argv);
}
