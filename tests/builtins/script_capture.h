// A fixture for tests that run script texts on the shared interpreter and look at what they print.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gen/display.h"
#include "handler_call.h"
#include "state/shell_state.h"

namespace systest {

class ScriptCapture : public ::testing::Test {
protected:
    void SetUp() override {
        sharedInterpreter();
        setDisplaySink(capture);
        scripting = true;
    }
    void TearDown() override {
        setDisplaySink(nullptr);
        scripting = false;
    }
    // Runs the text as -e does (interactive: as a console line does); what it printed.
    static std::string evaluate(const std::string& text, bool interactive = false) {
        printed().clear();
        pInterp->evaluate(DataVar(text.c_str()), interactive);
        return printed();
    }

private:
    static std::string& printed() {
        static std::string text;
        return text;
    }
    static void capture(const char* text, std::size_t length) { printed().append(text, length); }
};

}  // namespace systest
