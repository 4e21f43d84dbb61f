#include "shell/document_filter.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

namespace nestlane::shell {

namespace {

std::string identifier_for(std::string_view kind, const std::string& rules)
{
    char* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(rules.data()), rules.size());
    std::string identifier = std::string(kind) + "-" + std::string(digest, 32);
    g_free(digest);
    return identifier;
}

struct FilterRef {
    WebKitUserContentFilter* filter = nullptr;
    explicit FilterRef(WebKitUserContentFilter* owned = nullptr)
        : filter(owned)
    {
    }
    FilterRef(const FilterRef&) = delete;
    FilterRef& operator=(const FilterRef&) = delete;
    ~FilterRef()
    {
        if (filter)
            webkit_user_content_filter_unref(filter);
    }
};

} // namespace

struct DocumentFilter::State {
    WebKitUserContentManager* manager = nullptr;
    WebKitUserContentFilterStore* store = nullptr;
    std::string lockdown_id;
    std::unique_ptr<FilterRef> lockdown;
    std::string wanted_id; // the rules last asked for
    std::string wanted_rules;
    std::string installed_id; // the filter in force ("" before the first)
    std::string settled_id; // the rules whose load or compile has ended, well or not
    // No filter that covers the current list is in force (at start, when a narrower list has no
    // lockdown to stand in, or when the engine could not compile a list): the navigation policy
    // then has to judge every navigation as the main frame's, before any request.
    bool strict = true;
    std::vector<std::function<void()>> waiting;

    void install(WebKitUserContentFilter* filter, const std::string& id)
    {
        webkit_user_content_manager_remove_all_filters(manager);
        webkit_user_content_manager_add_filter(manager, filter);
        installed_id = id;
        strict = false;
    }

    void uninstall()
    {
        webkit_user_content_manager_remove_all_filters(manager);
        installed_id.clear();
        strict = true;
    }

    void run_waiting()
    {
        // A task may ask for new rules in turn; it then waits for those.
        auto tasks = std::move(waiting);
        waiting.clear();
        for (auto& task : tasks)
            task();
    }

    void forget_other_filters();
};

namespace {

// What an asynchronous step of the store needs when it comes back: the state, unless the window
// has gone meanwhile, and which rules it was for.
struct Step {
    std::weak_ptr<DocumentFilter::State> state;
    std::string id;
    std::string rules;
};

void loaded_or_compiled(std::shared_ptr<DocumentFilter::State> state, const Step& step, WebKitUserContentFilter* filter)
{
    FilterRef owned(filter);
    if (step.id == state->lockdown_id) {
        if (filter)
            state->lockdown = std::make_unique<FilterRef>(webkit_user_content_filter_ref(filter));
        return;
    }
    if (step.id != state->wanted_id)
        return; // newer rules were asked for meanwhile
    if (filter) {
        state->install(filter, step.id);
        state->forget_other_filters();
    } else {
        // Rules the engine could not compile or store (a full disk, say): no filter, and the
        // policy judges strictly. Nothing opens that the rules refuse, and the saved sites still do.
        state->uninstall();
    }
    state->settled_id = step.id;
    state->run_waiting();
}

void compiled(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Step> step(static_cast<Step*>(data));
    WebKitUserContentFilter* filter
        = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    if (auto state = step->state.lock())
        loaded_or_compiled(state, *step, filter);
    else if (filter)
        webkit_user_content_filter_unref(filter);
}

void loaded(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Step> step(static_cast<Step*>(data));
    auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(store, result, nullptr);
    auto state = step->state.lock();
    if (!state) {
        if (filter)
            webkit_user_content_filter_unref(filter);
        return;
    }
    if (filter) {
        loaded_or_compiled(state, *step, filter);
        return;
    }
    // Not in the store yet (a new list, or a cache folder that was emptied): compile it.
    if (step->id != state->wanted_id && step->id != state->lockdown_id)
        return;
    GBytes* source_bytes = g_bytes_new(step->rules.data(), step->rules.size());
    const std::string id = step->id;
    webkit_user_content_filter_store_save(store, id.c_str(), source_bytes, nullptr, compiled, step.release());
    g_bytes_unref(source_bytes);
}

void load_or_compile(const std::shared_ptr<DocumentFilter::State>& state, const std::string& id, const std::string& rules)
{
    auto* step = new Step { state, id, rules };
    webkit_user_content_filter_store_load(state->store, id.c_str(), nullptr, loaded, step);
}

} // namespace

// Compiled filters of earlier lists would pile up in the cache folder; only the one in force
// and the lockdown filter are kept.
void DocumentFilter::State::forget_other_filters()
{
    auto* keep = new std::vector<std::string> { installed_id, lockdown_id };
    webkit_user_content_filter_store_fetch_identifiers(store, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::vector<std::string>> kept(static_cast<std::vector<std::string>*>(data));
        auto* filter_store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(filter_store, result);
        for (gchar** id = identifiers; id && *id; ++id) {
            if ((*kept)[0] != *id && (*kept)[1] != *id)
                webkit_user_content_filter_store_remove(filter_store, *id, nullptr, [](GObject* owner, GAsyncResult* removed, gpointer) {
                    // A filter that cannot be removed now is tried again at the next start.
                    g_autoptr(GError) error = nullptr;
                    webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(owner), removed, &error);
                }, nullptr);
        }
        g_strfreev(identifiers);
    }, keep);
}

DocumentFilter::DocumentFilter(WebKitUserContentManager* manager, const std::filesystem::path& store_folder, const std::string& lockdown_rules)
    : m_state(std::make_shared<State>())
{
    m_state->manager = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
    m_state->store = webkit_user_content_filter_store_new(store_folder.c_str());
    m_state->lockdown_id = identifier_for("lockdown", lockdown_rules);
    load_or_compile(m_state, m_state->lockdown_id, lockdown_rules);
}

DocumentFilter::~DocumentFilter()
{
    m_state->waiting.clear();
    g_object_unref(m_state->store);
    g_object_unref(m_state->manager);
}

namespace {

// Whether every rule of `before` is in `after` as well, and every rule `after` adds lets a document
// through: the new list only opens more than the old one, so the old filter may stay in force
// until the new one is ready. A new block rule (a host an administrator has just closed) narrows.
bool only_adds(const std::string& before, const std::string& after)
{
    auto old_rules = nlohmann::json::parse(before, nullptr, false);
    auto new_rules = nlohmann::json::parse(after, nullptr, false);
    if (!old_rules.is_array() || !new_rules.is_array())
        return false;
    for (const auto& rule : old_rules)
        if (std::find(new_rules.begin(), new_rules.end(), rule) == new_rules.end())
            return false;
    for (const auto& rule : new_rules) {
        const bool opens = rule.is_object() && rule.value("action", nlohmann::json::object()).value("type", "") == "ignore-previous-rules";
        if (!opens && std::find(old_rules.begin(), old_rules.end(), rule) == old_rules.end())
            return false;
    }
    return true;
}

} // namespace

void DocumentFilter::set(const std::string& rules)
{
    const std::string id = identifier_for("documents", rules);
    if (id == m_state->wanted_id)
        return;
    // Until the new filter is in force, a list that lost something is guarded by the lockdown
    // filter; a list that only gained keeps the old filter, which is the stricter one.
    const bool narrower = !only_adds(m_state->wanted_rules, rules);
    m_state->wanted_id = id;
    m_state->wanted_rules = rules;
    if (narrower && !m_state->installed_id.empty()) {
        if (m_state->lockdown)
            m_state->install(m_state->lockdown->filter, m_state->lockdown_id);
        else
            m_state->uninstall();
    }
    load_or_compile(m_state, id, rules);
}

bool DocumentFilter::strict() const { return m_state->strict; }

bool DocumentFilter::in_force() const { return !m_state->wanted_id.empty() && m_state->settled_id == m_state->wanted_id; }

void DocumentFilter::when_in_force(std::function<void()> task)
{
    if (in_force())
        task();
    else
        m_state->waiting.push_back(std::move(task));
}

} // namespace nestlane::shell
