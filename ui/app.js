// The interface script. For now it reads the state once to show that the bridge to the core works.
'use strict';

async function start() {
  const status = document.getElementById('status');
  try {
    const state = await window.nestlane.invoke('get_state');
    const count = state.sites.length;
    status.textContent = count === 1 ? '1 saved site' : `${count} saved sites`;
    document.body.dataset.ready = 'true';
  } catch (error) {
    status.textContent = `The core did not answer: ${error}`;
    document.body.dataset.ready = 'failed';
  }
}

document.addEventListener('DOMContentLoaded', start);
