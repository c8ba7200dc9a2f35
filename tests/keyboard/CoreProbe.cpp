// Built from every object of the keyboard program's core and of its link to
// the keying server, with only the libraries those two declare; prints the
// file name of each Qt library it has mapped, one a line.
#include <fstream>
#include <iostream>
#include <set>
#include <string>

int main() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libQt") != std::string::npos)
            libraries.insert(line.substr(line.rfind('/') + 1));
    for (const std::string& library : libraries)
        std::cout << library << '\n';
    return maps.eof() ? 0 : 1;
}
