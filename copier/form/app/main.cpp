// tovrin40: the copier.
#include "CTovrinApp.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    try {
        CTovrinApp app;
        return app.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovrin40: %s\n", error.what());
        return 1;
    }
}
