/*
 * Supplies the common ground of the collection tests: a registered library, creation of each
 * class, and helpers that fill a list and read it back. Objects are made through the host
 * interface and not by linking to the classes. The registry member exists before SetUp runs, so
 * the registration goes into it.
 */
#pragma once

#include "collections/krCollections.h"
#include "platform/com/ComHost.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <vector>

// Every test registers the library in a private registry and creates its objects by ProgID, as a host does.
class CollectionsTest : public ::testing::Test {
public:
    static constexpr const char* libraryPath = KRCOLLECTIONS_PATH;

    // A fatal failure here makes GoogleTest skip the test body, which could not create an object
    // anyway.
    void SetUp() override { ASSERT_EQ(ComHost::RegisterServer(libraryPath), S_OK); }

    static ComPtr<krCollections::_clsLinkList> NewList() {
        return CreateObject<krCollections::_clsLinkList>(krCollections::LinkListProgId);
    }
    static ComPtr<krCollections::_clsStack> NewStack() {
        return CreateObject<krCollections::_clsStack>(krCollections::StackProgId);
    }
    static ComPtr<krCollections::_clsQueue> NewQueue() {
        return CreateObject<krCollections::_clsQueue>(krCollections::QueueProgId);
    }

    // The Long values of a list read forward; checks that reading backward gives the same.
    static std::vector<int32_t> Values(const ComPtr<krCollections::_clsLinkList>& list) {
        std::vector<int32_t> forward;
        for (auto node = list->StartNode(); node; node = node->NextNode()) {
            forward.push_back(ValueOf(node));
        }
        std::vector<int32_t> backward;
        for (auto node = list->EndNode(); node; node = node->PrevNode()) {
            // Inserting at the front turns the backward reading 3, 2, 1 into 1, 2, 3, so the two
            // vectors can be compared directly.
            backward.insert(backward.begin(), ValueOf(node));
        }
        EXPECT_EQ(forward, backward) << "links disagree";
        return forward;
    }

    static int32_t ValueOf(const ComPtr<krCollections::_clsLinkListNode>& node) {
        // A named copy, because value points into it.
        const Variant data = node->Data();
        const int32_t* value = data.Get<int32_t>();
        // A value that is not an int32_t gives -1, so tests that must tell the two apart should
        // not store -1.
        return value ? *value : -1;
    }

    static ComPtr<krCollections::_clsLinkList> ListOf(std::initializer_list<int32_t> values) {
        auto list = NewList();
        for (const int32_t value : values) {
            list->Add(Variant(value));
        }
        return list;
    }

protected:
    TempRegistry m_registry;
};
