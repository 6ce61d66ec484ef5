/*
 * Gives dialog tests a fixture whose message boxes are answered from a queue and whose registry
 * helpers work under HKEY_LOCAL_MACHINE. SetUp installs the scripted presenter before the test
 * body runs and TearDown takes it out again, so one test's script cannot answer for the next. A
 * test queues its answers before it triggers a prompt and can inspect the recorded prompts
 * afterwards.
 */
#pragma once

#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempRegistry.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Message boxes answered from a script (the box's default button when the script has run out), with every
// prompt kept.
class ScriptedBoxes : public MessageBoxPresenter {
public:
    int32_t present(const std::string& prompt, int32_t style, const std::string&) override {
        Prompts.push_back(prompt);
        if (Answers.empty()) {
            return defaultAnswer(style);
        }
        // Copied out before the pop, which destroys the element that front() refers to.
        const int32_t answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    std::deque<int32_t> Answers;
    std::vector<std::string> Prompts;
};

// A private registry, an application object and scripted boxes for every test.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp(true);
        setMessageBoxPresenter(Boxes);
    }
    void TearDown() override { setMessageBoxPresenter(nullptr); }

    static void Write(const std::string& key, const std::string& name, const std::string& value) {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, name, value);
    }
    static std::string Read(const std::string& key, const std::string& name) {
        return RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, name, "<none>");
    }
    static std::vector<std::string> Profiles() {
        return RegistryUtility.SubKeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles");
    }
    // Adding a name that exists already only replaces its description; it makes no second profile.
    static void AddProfile(const std::string& name, const std::string& description = "") {
        Write("SOFTWARE\\Korrin\\Profiles\\" + name, "ProfileDescription", description);
    }

    TempRegistry m_registry;
    // Shared, so that a test can still reach the queue and the prompts while the presenter is
    // installed.
    std::shared_ptr<ScriptedBoxes> Boxes = std::make_shared<ScriptedBoxes>();
};
