// The page's modals: a modal is an element of class "modal", open exactly while it lacks the
// class "hidden". The page's single script thread.

export function showModal(id) {
  document.getElementById(id).classList.remove('hidden');
}

export function hideModal(id) {
  document.getElementById(id).classList.add('hidden');
}

// Whether any modal is open.
export function isModalOpen() {
  return document.querySelector('.modal:not(.hidden)') !== null;
}

// Close buttons naming their modal in data-modal, and backdrop clicks. The disclaimer stays
// open on a backdrop click: only its agree button may close it.
export function initModals() {
  for (const btn of document.querySelectorAll('.modal-close')) {
    btn.addEventListener('click', () => {
      const id = btn.dataset.modal;
      if (id) hideModal(id);
    });
  }
  for (const modal of document.querySelectorAll('.modal')) {
    if (modal.id === 'disclaimer-modal') continue;
    modal.addEventListener('click', (e) => {
      if (e.target === modal) hideModal(modal.id);
    });
  }
}
