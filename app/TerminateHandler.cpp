// The C++ runtime's default terminate handler prints the type of the
// exception that ended the program, with a name demangler of about 50 KB, to a
// standard error stream that a GUI program does not have. Defining the
// handler's variable here keeps that code out of the program: an uncaught
// exception ends the process through abort(), as it would after the message.
#include <cstdlib>
#include <exception>

namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}
