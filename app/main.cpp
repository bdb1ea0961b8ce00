// The program's entry point: no command line, no configuration of its own.
#include "app/Vellux2.h"

int main() {
    return RunVellux();
}
