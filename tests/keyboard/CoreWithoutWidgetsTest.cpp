// The keyboard program's core and its link to the keying server stay free of
// Qt Widgets: a program made of all their objects maps Qt Core and Gui and no
// Qt Widgets (a reference to a widget that they do not declare would not link).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string ProbeOutput(int& status) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> probe(popen(KEYMOX_CORE_PROBE, "r"), pclose);
    if (!probe)
        return output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, probe.get()) != nullptr)
        output += buffer;
    status = pclose(probe.release());
    return output;
}

} // namespace

TEST(KeyboardCore, LinksNoQtWidgets) {
    int status = -1;
    const std::string libraries = ProbeOutput(status);
    ASSERT_EQ(status, 0) << libraries;
    EXPECT_NE(libraries.find("libQt6Gui"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("Widgets"), std::string::npos) << libraries;
}
