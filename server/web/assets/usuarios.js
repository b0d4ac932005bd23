// A removal asks first: it cannot be undone from the page.
'use strict';
for (const form of document.querySelectorAll('form.excluir')) {
  form.addEventListener('submit', (event) => {
    if (!window.confirm(`Excluir o usuário ${form.dataset.nome}?`)) event.preventDefault();
  });
}
