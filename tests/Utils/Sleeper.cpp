// A program that does nothing until it is ended; the process tests start it.
// It gives up by itself after two minutes, so a failed test leaves nothing behind.
#include <unistd.h>

int main() {
    alarm(120);
    for (;;)
        pause();
}
