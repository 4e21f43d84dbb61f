#include <cstdio>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

// The browser tests need a display; `make test` provides a private Xvfb when there is none.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!gtk_init_check()) {
        std::fprintf(stderr, "the browser tests need a display: run them through scripts/with-display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
