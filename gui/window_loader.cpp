// The window system of the program without the window library: it loads the window module from the executable's
// directory on first need and forwards to it.
#include "gui/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const WindowModule* module = nullptr;  // once loaded, it stays loaded until the process ends
bool tried = false;

// The module's path in the directory of the running executable; empty when that cannot be read.
std::string modulePath() {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof exe) return {};
    std::string path(exe, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash + 1);
    return path + kWindowModuleFile;
}

void reportLoadFailure(const char* reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "Cannot load the window module: %s\n", reason);
    std::fflush(stderr);
}

// RTLD_NOW: a symbol the module lacks ends the load here, not the process in the middle of a run.
const WindowModule* load() {
    const std::string path = modulePath();
    if (path.empty()) {
        reportLoadFailure("the program's own path cannot be read");
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reportLoadFailure(dlerror());
        return nullptr;
    }
    void* entry = dlsym(handle, kWindowModuleEntry);
    if (entry == nullptr) {
        reportLoadFailure(dlerror());
        dlclose(handle);
        return nullptr;
    }
    return static_cast<const WindowModule*>(entry);
}

bool startOnDemand(const char* programName) {
    if (!gui::hasDisplay()) return false;
    const WindowModule* windows = gui::windowModule();
    return windows != nullptr && windows->start(programName);
}

// The window operations after start run only once start has loaded the module.
void openWindowsOnDemand() { module->openWindows(); }
void runOnDemand() { module->run(); }
void yieldOnDemand() { module->yield(); }
bool readKeyOnDemand(int& key) { return module->readKey(key); }

void finishOnDemand() {
    if (module != nullptr) module->finish();
}

}  // namespace

const WindowSystem windowsOnDemand = {startOnDemand, openWindowsOnDemand, runOnDemand,    yieldOnDemand,
                                      guifuncs,      finishOnDemand,      readKeyOnDemand};

bool gui::hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

const WindowModule* gui::windowModule() {
    if (!tried) {
        tried = true;
        module = load();
    }
    return module;
}

const WindowModule* gui::loadedWindowModule() { return module; }
