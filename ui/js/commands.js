// The command wrapper: one method per command of the core, each sending the command's name and
// exactly its argument keys over the shell's channel (`window.nestlane.invoke`), and the events.
// A refusal arrives as a rejected promise whose value is the core's error code.

export function commandsOver(invoke) {
  const call = (name, args = {}) => invoke(name, args);
  return {
    getState: () => call('get_state'),
    setFirstPin: (pin) => call('set_first_pin', { pin }),
    checkPin: (pin) => call('check_pin', { pin }),
    changePin: (pin, newPin) => call('change_pin', { pin, newPin }),
    addSite: (pin, name, address, exact = false) => call('add_site', { pin, name, address, exact }),
    removeSite: (pin, domain) => call('remove_site', { pin, domain }),
    setSiteImage: (pin, domain, image) => call('set_site_image', { pin, domain, image }),
    reorderSites: (pin, domains) => call('reorder_sites', { pin, domains }),
    setLanguage: (pin, language) => call('set_language', { pin, language }),
    setSearchEnabled: (pin, enabled) => call('set_search_enabled', { pin, enabled }),
    setYoutubeRestrict: (pin, mode) => call('set_youtube_restrict', { pin, mode }),
    setDailyLimit: (pin, minutes) => call('set_daily_limit', { pin, minutes }),
    addExtraTime: (pin, minutes) => call('add_extra_time', { pin, minutes }),
    setWeekdayLimits: (pin, limits) => call('set_weekday_limits', { pin, limits }),
    setHours: (pin, hours) => call('set_hours', { pin, hours }),
    setSiteLimit: (pin, domain, minutes) => call('set_site_limit', { pin, domain, minutes }),
    grantTime: (pin, rule, domain, minutes) => call('grant_time', rule === 'site' ? { pin, rule, domain, minutes } : { pin, rule, minutes }),
    getReport: (pin) => call('get_report', { pin, days: 7 }),
    clearReport: (pin) => call('clear_report', { pin }),
    clearSiteData: (pin) => call('clear_site_data', { pin }),
    openOutside: (pin, link) => call('open_outside', { pin, link }),
    openSite: (url) => call('open_site', { url }),
    navigate: (action) => call('navigate', { action }),
    search: (query) => call('search', { query }),
    showInterface: (full) => call('show_interface', { full }),
    setPageTexts: (texts) => call('set_page_texts', { texts }),
    checkUpdate: () => call('check_update'),
    installUpdate: () => call('install_update'),
  };
}

// Runs a call whose result the interface does not use: any failure is dropped.
export function ignoring(promise) {
  return Promise.resolve(promise).then(
    () => undefined,
    () => undefined,
  );
}
