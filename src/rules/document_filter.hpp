#pragma once

// The rule list of the content webview's document filter. The engine asks the navigation policy
// about every navigation without saying which frame it is for, so the policy alone would have to
// let a web address go out before it could judge the main frame's response; by then the unsaved
// site has received the request (a form's fields, cookies, a tracking hit). The filter stops a
// top-level document load inside the engine, before any request is made: one rule blocks every
// document of the top frame, and the rules after it let through the program's own pages,
// about:blank, the search results while search is on, and each saved site.
//
// The rules are a superset of what the navigation rules allow (the policy still judges what a
// pattern cannot say, such as a single page's query), and as tight as a pattern can make them:
// every host is anchored between the scheme (or user information) and the port or path, so
// "notkids.example", "kids.example.evil", "kids.example@evil" and "evil/?kids.example" never match.
// The engine's pattern language has no "|" and no counted repeats; hosts arrive in lower-case
// ASCII (punycode), which is how the engine compares them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/navigation.hpp"

namespace nestlane {

// The patterns (the engine's url-filter regular expressions) of the addresses a top-level
// document may load from, in a stable order.
std::vector<std::string> allowed_document_patterns(SiteList sites, SearchSwitch search);

// The patterns of the closed hosts (an administrator's), each with everything beneath it.
std::vector<std::string> closed_document_patterns(ClosedHosts closed);

// The whole rule list as the engine's content-blocker JSON. The closed hosts' block rules come
// last, after the rules that let the saved sites through, so they win over a saved whole site.
std::string document_filter_rules(SiteList sites, SearchSwitch search, ClosedHosts closed = {});

// A rule list with rules after it that stop every load (any resource, in any frame) from the hosts
// and everything beneath them.
std::string with_hosts_shut(const std::string& rules, std::span<const std::string_view> hosts);

} // namespace nestlane
