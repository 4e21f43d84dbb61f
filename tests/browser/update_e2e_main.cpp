// Nestlane built with the end-to-end update test's origin (its loopback server, key and
// certificate authority), plus a timer that acts as the parent would: past the welcome screen
// with a PIN, then "Update now" as soon as the home screen offers it.

#include "interface_driver.hpp"
#include "shell/application.hpp"

int main(int argc, char** argv)
{
    nestlane::testing::act_in_interface(300,
        "const body = document.body;"
        " if (body.dataset.ready !== 'true' || window.acting) return;"
        " if (body.dataset.screen === 'intro') { window.acting = true;"
        "   await window.nestlane.invoke('set_first_pin', { pin: '2468' }).catch(() => {});"
        "   localStorage.setItem('nestlane-intro', 'hidden'); location.reload(); return; }"
        " const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Update now');"
        " if (button) { window.acting = true; button.click(); }");
    return nestlane::shell::run_application(argc, argv);
}
