// The entry point: the application object and the one window. The command line is not read;
// only the program's own name is passed on, so no Qt option on it takes effect either.

#include "app/form1.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    int ownArgc = argc > 0 ? 1 : 0;
    char* ownArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    TApplication application(ownArgc, ownArgv);
    TForm1 form;
    form.show();
    return application.exec();
}
