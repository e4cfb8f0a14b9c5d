select 'report';
