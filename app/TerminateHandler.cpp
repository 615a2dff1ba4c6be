// The C++ runtime's default terminate handler prints the type of the
// exception that ended the program, through a name demangler of about 50 KB,
// to a standard error stream that a GUI program does not have. Defining it
// here keeps that code out of the program: an uncaught exception ends the
// process through abort(), as it would after the message.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
